#!/usr/bin/env python3
"""Writes bench/data/vietnamese_text.txt: lines of Vietnamese prose for the
key-path benchmark and the differential test. Half of the sentences come from
the short texts below, half are drawn from Debian's hunspell-vi word list;
the draw is seeded, so the file is the same on every run."""
import random
import sys
from pathlib import Path

TEXTS = """
Sáng nay trời mưa nhỏ, đường phố Hà Nội vẫn đông người qua lại.
Chúng tôi đi bộ dọc bờ hồ, nói chuyện về công việc và gia đình.
Mẹ tôi thường dậy sớm để nấu cơm và chuẩn bị bữa sáng cho cả nhà.
Những cây phượng đỏ rực báo hiệu mùa hè đã về trên sân trường.
Anh ấy làm việc ở một công ty phần mềm nhỏ gần trung tâm thành phố.
Buổi chiều, bọn trẻ ra đồng thả diều và chơi đá bóng đến tối mịt.
Cô giáo dạy chúng tôi yêu quê hương, yêu tiếng nói của dân tộc mình.
Người nông dân khuyên con cháu phải chăm chỉ học hành, sống thật thà.
Chiếc xe đạp cũ của ông nội vẫn còn dựng ở góc sân sau nhà.
Tháng trước, tôi đã đọc xong cuốn tiểu thuyết mà bạn gửi tặng.
Thuyền đánh cá trở về bến khi mặt trời vừa nhô lên khỏi biển.
Mỗi người đều có quyền được học tập, làm việc và nghỉ ngơi.
Hội nghị sẽ bàn về việc phát triển kinh tế và bảo vệ môi trường.
Giá rau quả ngoài chợ tăng nhanh sau mấy ngày bão lũ kéo dài.
Em gái tôi thích vẽ tranh phong cảnh, nhất là cảnh núi rừng Tây Bắc.
Tiếng chuông chùa ngân vang trong buổi sớm yên tĩnh của làng quê.
Nhà khoa học trẻ đã nghiên cứu thành công một giống lúa mới chịu hạn.
Đội tuyển bóng đá quốc gia giành chiến thắng trong trận đấu tối qua.
Bà ngoại kể chuyện cổ tích cho các cháu nghe bên bếp lửa hồng.
Những con đường làng quanh co dẫn tới cánh đồng lúa chín vàng.
Thư viện trường mở cửa từ sáng đến tối, kể cả ngày nghỉ cuối tuần.
Khách du lịch nước ngoài rất thích món phở và bánh mì Việt Nam.
Trận mưa rào bất chợt khiến mọi người vội vàng tìm chỗ trú.
Ông ấy nói rằng thành công chỉ đến với những ai kiên trì và nhẫn nại.
Chúng ta cần tiết kiệm điện, nước và giữ gìn vệ sinh chung.
Bác sĩ khuyên bệnh nhân nên ăn uống điều độ và tập thể dục đều đặn.
Mùa thu Hà Nội có hương hoa sữa thoang thoảng trong gió heo may.
Người dân vùng cao thường họp chợ phiên vào sáng chủ nhật hằng tuần.
Tôi muốn học thêm ngoại ngữ để có cơ hội làm việc ở nước ngoài.
Quyển sách này kể về cuộc đời của một người lính trở về sau chiến tranh.
Những ngôi nhà mới mọc lên san sát dọc theo hai bên bờ sông.
Bạn có biết đường nào ngắn nhất để tới ga xe lửa không?
Hôm qua cả lớp đi tham quan viện bảo tàng lịch sử quốc gia.
Nước sông dâng cao, nhiều hộ gia đình phải di chuyển lên chỗ an toàn.
Cuối năm, ai cũng mong được về quê ăn Tết cùng ông bà, cha mẹ.
Ngoài vườn, hoa mai đã bắt đầu nở vàng, báo hiệu mùa xuân tới.
Hãy ghi nhớ rằng sức khỏe là vốn quý nhất của mỗi con người.
Công nhân nhà máy làm thêm giờ để kịp giao hàng trước kỳ nghỉ.
Đứa bé khóc òa lên khi thấy mẹ đi làm mà không dắt theo mình.
Ở thành phố Hồ Chí Minh, xe máy chạy như mắc cửi suốt ngày đêm.
"""


def words(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()[1:]
    out = []
    for line in lines:
        w = line.split("/")[0].strip()
        if w and w.isalpha():
            out.append(w)
    return out


def main():
    dic = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/hunspell/vi_VN.dic"
    out = Path(sys.argv[2] if len(sys.argv) > 2 else Path(__file__).parent.parent / "bench/data/vietnamese_text.txt")
    vocab = [w for w in words(dic) if w.islower()]
    sentences = [s for s in TEXTS.strip().splitlines() if s]
    rng = random.Random(20261212)
    lines = []
    for _ in range(1000):
        parts = []
        for _ in range(rng.randint(1, 3)):
            if rng.random() < 0.5:
                parts.append(rng.choice(sentences))
            else:
                ws = [rng.choice(vocab) for _ in range(rng.randint(4, 14))]
                ws[0] = ws[0][0].upper() + ws[0][1:]
                if len(ws) > 7 and rng.random() < 0.5:
                    ws[len(ws) // 2] += ","
                parts.append(" ".join(ws) + rng.choice(".....?!"))
        lines.append(" ".join(parts))
    out.write_text("\n".join(lines) + "\n", encoding="utf-8")


main()
