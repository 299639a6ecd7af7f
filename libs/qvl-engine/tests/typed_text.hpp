// A text as the keys that type it: each word by the keys of a typing
// convention, every other character as itself, "Enter" at line ends. For the
// differential test and the key-path benchmark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qvl_core/rules.hpp"
#include "qvl_core/transform.hpp"
#include "qvl_unicode/unicode.hpp"

namespace quorvel_test {

// Words the table cannot type go in as they are.
inline std::vector<std::string> key_names_of_text(std::string_view text,
                                                  const qvl_core::rules::InputMethodSpec& spec) {
  std::vector<std::string> keys;
  std::string word;
  const auto flush = [&] {
    if (word.empty()) return;
    const auto raw = qvl_core::transform::to_raw(word, spec);
    qvl_unicode::for_each_char(raw ? std::string_view(*raw) : std::string_view(word),
                               [&](char32_t c) { keys.push_back(qvl_unicode::encode(c)); });
    word.clear();
  };
  qvl_unicode::for_each_char(text, [&](char32_t c) {
    if (c == U'\n') {
      flush();
      keys.emplace_back("Enter");
    } else if (qvl_unicode::is_alphabetic(c)) {
      qvl_unicode::append_utf8(word, c);
    } else {
      flush();
      keys.push_back(qvl_unicode::encode(c));
    }
  });
  flush();
  return keys;
}

}  // namespace quorvel_test
