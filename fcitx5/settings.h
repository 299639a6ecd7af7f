/*
 * SPDX-License-Identifier: LGPL-2.1-or-later
 */
#ifndef QUORVEL_FCITX5_SETTINGS_H
#define QUORVEL_FCITX5_SETTINGS_H

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "qvl.h"

namespace fcitx {

class ConfigStore;

// The configuration in force and the one way to change it from inside the
// program (status menu, configuration page): the change goes into the file,
// keeping every other key as it was, and the sessions pick it up between
// words as they do a hand edit.
class QuorvelSettings {
 public:
  explicit QuorvelSettings(std::shared_ptr<ConfigStore> store);
  ~QuorvelSettings();
  QuorvelSettings(const QuorvelSettings&) = delete;
  QuorvelSettings& operator=(const QuorvelSettings&) = delete;

  // Every key of the record in force (the last text of the file that
  // parsed, or a change kept in memory).
  const nlohmann::json& current();
  // Sets the patch's top-level keys. False when the patch is not a valid
  // configuration change; a file that cannot be written or does not parse
  // still gets the change in memory.
  bool change(const nlohmann::json& patch);

 private:
  void sync();

  std::shared_ptr<ConfigStore> store_;
  QvlSession* session_ = nullptr;
  uint64_t generation_ = UINT64_MAX;
  nlohmann::json current_;
};

}  // namespace fcitx

#endif
