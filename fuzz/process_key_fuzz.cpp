// qvl_process_key alone, with any bytes as key names: the first bytes choose
// the configuration and the mode, the rest is split at NUL into key names,
// where a name starting with 0x01 is an event instead (surrounding text,
// focus, cursor, field kind, flush, toggle). The session must never crash,
// and every action must carry valid UTF-8.
#include <qvl.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "qvl_unicode/unicode.hpp"

namespace {

const char* const CONFIGS[] = {
    nullptr,
    R"({"input_method":"vni","macros":{"ko":"không","vn":"Việt Nam"}})",
    R"({"input_method":"viqr","auto_capitalize":true,"unicode_form":"NFD"})",
    R"({"input_method":"simple_telex","spell_check":false,"tone_style":"old"})",
    R"({"w_as_u":true,"bracket_keys":true,"quick_telex":true,"allow_coda_k":true,"smart_caps":true,"macro_digits":true,"macros":{"a1":"anh một","tp hcm":"thành phố"}})",
    R"({"macro_in_off_mode":true,"default_vietnamese":false,"macros":{"ko":"không"}})",
};

void check(const QvlAction& a) {
  if (a.kind > QVL_ACTION_COMMIT) std::abort();
  if (a.text && !qvl_unicode::is_valid_utf8(a.text)) std::abort();
}

void event(QvlSession* s, std::string_view arg) {
  const char kind = arg.empty() ? 0 : arg[0];
  const std::string rest(arg.substr(arg.empty() ? 0 : 1));
  switch (kind % 7) {
    case 0:
      qvl_set_surrounding_text(s, rest.c_str());
      break;
    case 1:
      check(qvl_focus_changed(s, rest.empty() ? nullptr : rest.c_str()));
      break;
    case 2:
      check(qvl_cursor_moved(s));
      break;
    case 3:
      check(qvl_set_field_kind(s, static_cast<unsigned char>(kind) % 7));
      break;
    case 4:
      check(qvl_flush(s));
      break;
    case 5:
      check(qvl_toggle_vietnamese(s));
      break;
    default:
      qvl_set_surrounding_text(s, nullptr);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  QvlSession* s = qvl_session_new(CONFIGS[data[0] % std::size(CONFIGS)],
                                  (data[1] & 1) ? QVL_OUTPUT_REPLACE : QVL_OUTPUT_PREEDIT);
  if (!s) std::abort();
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t end = rest.find('\0', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view piece = rest.substr(pos, end - pos);
    if (!piece.empty() && piece[0] == '\x01') {
      event(s, piece.substr(1));
    } else {
      // Modifier flags ride on the length, so that short keys stay plain.
      const std::string name(piece);
      const bool ctrl = piece.size() == 7;
      check(qvl_process_key(s, name.c_str(), ctrl, piece.size() == 9, false));
    }
    pos = end + 1;
  }
  check(qvl_flush(s));
  qvl_session_free(s);
  return 0;
}
