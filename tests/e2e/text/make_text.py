#!/usr/bin/python3
"""Builds vi.txt, the running text of the real-application suite.

Sentences are put together from everyday phrases; every Vietnamese syllable
must be in Debian's hunspell-vi word list, so the text is spelled the way
that list spells it (tones in oa, oe, uy on the second vowel: hoà, khoẻ).
The result is kept in the repository; run this again only to change it.
"""
import os
import random
import re
import sys

DIC = "/usr/share/hunspell/vi_VN.dic"

SUBJECTS = [
    "tôi", "chúng tôi", "chúng ta", "bạn", "anh ấy", "chị ấy", "em gái tôi", "mẹ tôi",
    "bố tôi", "ông bà", "thầy giáo", "cô giáo", "học sinh", "người dân", "bác sĩ",
    "công nhân", "nông dân", "cả nhà", "mọi người", "đứa trẻ", "bà cụ", "người lái xe",
    "nhóm bạn", "cô ấy", "ai cũng", "người bán hàng", "giám đốc", "sinh viên",
]
PREDICATES = [
    "đi học sớm", "về nhà muộn", "ăn cơm với gia đình", "đọc sách trong thư viện",
    "viết thư cho bạn cũ", "làm việc rất chăm chỉ", "nghe nhạc mỗi tối", "đi chợ mua rau",
    "nấu một nồi canh chua", "uống trà nóng", "xem phim ở rạp", "học tiếng Anh",
    "chơi bóng đá ngoài sân", "trồng cây trong vườn", "sửa lại chiếc xe đạp",
    "gọi điện cho mẹ", "dọn dẹp nhà cửa", "giúp đỡ hàng xóm", "đợi xe buýt",
    "kể chuyện cổ tích", "tập thể dục buổi sáng", "hỏi đường đến bưu điện",
    "mua một ít hoa quả", "đi du lịch ở Đà Nẵng", "thăm quê nội", "gửi tiền ở ngân hàng",
    "chụp ảnh phong cảnh", "ngồi nói chuyện rất lâu", "chuẩn bị bữa tối", "học bài kỹ",
    "trả lời câu hỏi khó", "quên mang theo ô", "tìm được việc mới", "lo cho sức khoẻ",
    "thích ăn phở bò", "muốn nhập một ít hàng", "được khen trước lớp", "nhớ quê hương",
    "mặc áo dài đẹp", "chạy bộ quanh hồ", "giữ lời hứa", "tiết kiệm điện nước",
    "cảm thấy khoẻ hơn", "nhận được thư mời", "đi bộ qua cầu", "bán hết số rau",
    "thống nhất kế hoạch", "nghỉ ngơi một chút", "lên kế hoạch cho tuần sau",
    "xin phép về sớm", "tuỳ ý chọn món", "hoà giải mâu thuẫn", "tiếp tục làm việc",
    "thường xuyên đọc báo", "luôn luôn đúng giờ", "cần thêm thời gian", "mở cửa hàng mới",
]
ADVERBIALS = [
    "hôm nay", "hôm qua", "sáng mai", "tối nay", "chiều nay", "năm ngoái", "tuần trước",
    "mỗi ngày", "bây giờ", "lúc đó", "sau bữa trưa", "trước kỳ thi", "vào mùa hè",
    "trong mùa mưa", "dưới trời nắng", "ở thành phố", "ở nông thôn", "tại Hà Nội",
    "tại Sài Gòn", "bên bờ sông", "ngoài đồng", "trên đường về",
]
LINKS = ["nhưng", "vì vậy", "và", "rồi", "nên", "tuy nhiên", "thế nhưng", "còn", "cho nên"]
OBJECT_NOUNS = [
    "quyển sách", "cái bàn", "chiếc ghế", "bức tranh", "con mèo", "con chó", "ngôi nhà",
    "khu vườn", "dòng sông", "cánh đồng", "bài hát", "câu chuyện", "tờ báo", "lá thư",
    "chiếc điện thoại", "máy tính", "tấm ảnh", "con đường", "ngọn núi", "bông hoa",
]
ADJECTIVES = [
    "đẹp", "mới", "cũ", "rất to", "nhỏ xíu", "xanh", "vàng", "thơm", "ngon", "khó hiểu",
    "thú vị", "quen thuộc", "yên tĩnh", "ồn ào", "sạch sẽ", "gọn gàng", "ấm áp", "lạnh",
]
ENGLISH = ["email", "online", "video", "internet", "laptop", "website", "file", "Facebook"]
QUESTIONS = ["không", "chưa", "à", "nhỉ"]


def sentence(rng):
    kind = rng.random()
    subject = rng.choice(SUBJECTS)
    if kind < 0.35:
        words = f"{rng.choice(ADVERBIALS)}, {subject} {rng.choice(PREDICATES)}"
    elif kind < 0.6:
        words = (f"{subject} {rng.choice(PREDICATES)} {rng.choice(LINKS)} "
                 f"{rng.choice(SUBJECTS)} {rng.choice(PREDICATES)}")
    elif kind < 0.72:
        words = f"{rng.choice(OBJECT_NOUNS)} này {rng.choice(ADJECTIVES)} quá"
    elif kind < 0.82:
        n = rng.choice([2, 3, 5, 7, 10, 12, 15, 20, 25, 30, 45, 100, 2024, 1975])
        words = f"{subject} có {n} {rng.choice(OBJECT_NOUNS).split()[0]} {rng.choice(ADJECTIVES)}"
    elif kind < 0.9:
        words = f"{subject} gửi {rng.choice(ENGLISH)} cho {rng.choice(SUBJECTS)} {rng.choice(ADVERBIALS)}"
    else:
        words = f"{subject} {rng.choice(PREDICATES)} {rng.choice(QUESTIONS)}"
    words = words[0].upper() + words[1:]
    end = "?" if kind >= 0.9 else rng.choice([".", ".", ".", "!", "..."])
    return words + end


def main():
    rng = random.Random(20261212)
    with open(DIC, encoding="utf-8") as f:
        known = {line.split("/")[0].strip().lower() for line in f}
    english = {w.lower() for w in ENGLISH}
    lines = []
    while len(lines) < 215:
        line = " ".join(sentence(rng) for _ in range(1))
        if rng.random() < 0.08:
            line = f"{len(lines) + 1}. {line}"
        lines.append(line)
    text = "\n".join(lines) + "\n"
    missing = set()
    for word in re.findall(r"[^\W\d_]+", text):
        if word.lower() not in known and word.lower() not in english:
            missing.add(word)
    if missing:
        sys.exit(f"make_text: not in {DIC}: {' '.join(sorted(missing))}")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vi.txt")
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"{out}: {len(lines)} lines, {len(text.split())} words")


if __name__ == "__main__":
    main()
