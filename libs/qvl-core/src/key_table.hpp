// What a key does under a rule table, worked out at compile time for the
// ASCII keys of the four tables: a step reads one entry instead of walking
// the table's lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qvl_core/rules.hpp"

namespace qvl_core::transform::detail {

struct KeyInfo {
  std::span<const rules::MarkRule> rules;  // the mark rules of a mark key
  std::optional<std::uint8_t> tone;
  bool remove = false;
  bool standalone = false;
  bool insert = false;
};

constexpr KeyInfo key_info(const rules::InputMethodSpec& spec, char32_t key) noexcept {
  KeyInfo info;
  info.rules = spec.marks_for(key);
  info.tone = spec.tone_of(key);
  info.remove = key == spec.remove_key;
  info.standalone = spec.standalone_for(key).has_value();
  info.insert = spec.insert_for(key).has_value();
  return info;
}

using KeyTable = std::array<KeyInfo, 128>;

template <const rules::InputMethodSpec& Spec>
inline constexpr KeyTable KEY_TABLE = [] {
  KeyTable table;
  for (char32_t c = 0; c < table.size(); ++c) table[c] = key_info(Spec, c);
  return table;
}();

// The table of one of the four built-in specs; nullptr for any other.
constexpr const KeyTable* key_table(const rules::InputMethodSpec& spec) noexcept {
  if (&spec == &rules::TELEX) return &KEY_TABLE<rules::TELEX>;
  if (&spec == &rules::SIMPLE_TELEX) return &KEY_TABLE<rules::SIMPLE_TELEX>;
  if (&spec == &rules::VNI) return &KEY_TABLE<rules::VNI>;
  if (&spec == &rules::VIQR) return &KEY_TABLE<rules::VIQR>;
  return nullptr;
}

}  // namespace qvl_core::transform::detail
