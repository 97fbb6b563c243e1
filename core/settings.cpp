/*
 * Reads and writes the player's settings as lines of key and value. Reading goes from a
 * size-capped file through a line splitter to one function that matches the key, checks or clamps
 * the value and stores it in the caller's Settings. Keys missing from the text leave their fields
 * as the caller set them, except the master volume, which is first reset to 0.5. Writing builds
 * the whole text in memory and then replaces the file; the display choice can be merged with the
 * stored one beforehand, so that overrides for one run do not stick.
 */
#include "core/settings.h"

#include <cctype>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/numbers.h"
#include "core/text_util.h"
#include "platform/files.h"

namespace app {
namespace {

// "#" would start a comment and CR/LF would end the line when read back.
std::string storableText(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // The characters are dropped, not escaped: "A#1" is stored as "A1".
    if (c != '#' && c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// strtof accepts "nan" and "inf". A NaN would pass through std::clamp unchanged, since its
// comparisons are false, so it is refused here.
float finiteFloat(const std::string& v) {
  const float f = parseStof(v);
  if (!std::isfinite(f)) throw std::invalid_argument("not finite");
  return f;
}

bool isHexText(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    // The cast matters: isxdigit is undefined for negative values other than EOF, and char may be
    // signed.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// An unknown key is ignored. The number parsers throw before the field is assigned, so a bad value
// leaves the old one in place.
void applyLine(const std::string& key, const std::string& value, Settings& s, NameCleaner clean) {
  // Any value but "0" switches the flag on, even "false".
  auto flag = [&](bool& b) { b = value != "0"; };
  if (key == "name") {
    s.name = clean ? clean(value) : value;
  } else if (key == "master_volume") {
    s.masterVolume = std::clamp(finiteFloat(value), 0.0f, 1.0f);
  } else if (key == "mouse_sensitivity") {
    s.mouseSensitivity = std::clamp(finiteFloat(value), kMouseSensitivityMin, kMouseSensitivityMax);
  } else if (key == "fullscreen") {
    flag(s.fullscreen);
  } else if (key == "monitor") {
    s.monitor = std::max(0, parseStoi(value));
  } else if (key == "vsync") {
    flag(s.vsync);
  } else if (key == "cheats") {
    flag(s.cheats);
  } else if (key == "cheat_invincible") {
    flag(s.cheatInvincible);
  } else if (key == "cheat_light") {
    flag(s.cheatLight);
  } else if (key == "auto_pickup") {
    flag(s.autoPickup);
  } else if (key == "crouch_toggle") {
    flag(s.crouchToggle);
  } else if (key == "rendezvous") {
    s.rendezvousAddress = value;
  } else if (key == "host_token") {
    s.hostToken = parseStoull(value);
  } else if (key == "last_join") {
    s.lastJoin = value;
  } else if (key == "color") {
    // 0 is the automatic choice and 1 to 10 are the palette's ten colours, so this limit must
    // follow the palette's size.
    s.colorChoice = std::clamp(parseStoi(value), 0, 10);
  } else if (key == "last_save") {
    s.lastSave = value;
  } else if (key == "update_key") {
    // Text of another length or with a non-hex character is ignored without an exception, and the
    // key already held stays.
    if (isHexText(value, 64)) s.updateKey = value;
  } else if (key == "update_installed") {
    if (isHexText(value, 64)) s.updateInstalled = value;
  }
}

}  // namespace

void parseSettings(const std::string& text, Settings& s, NameCleaner cleanName,
                   std::vector<std::string>* problems) {
  // This comes before the lines are read, so a master_volume line can still override it.
  s.masterVolume = 0.5f;
  auto dropped = [&](std::size_t number, std::size_t length) {
    if (problems) {
      problems->push_back("line " + std::to_string(number) + " dropped: " + std::to_string(length) +
                          " bytes, longer than " + std::to_string(kMaxTextFileLine));
    }
  };
  std::string key, value;
  forEachLine(text, kMaxTextFileLine, [&](std::size_t, std::string_view view) {
    if (!splitKeyValueLine(std::string(view), key, value)) return;
    try {
      applyLine(key, value, s, cleanName);
    } catch (const std::exception&) {
      // An unreadable number drops this line only.
    }
  }, dropped);
}

void readSettingsFile(const std::string& path, Settings& s, NameCleaner cleanName,
                      std::vector<std::string>* problems) {
  std::string text, error;
  bool cut = false;
  if (!platform::readRegularFile(path, kMaxSettingsBytes, text, &cut, &error)) {
    // parseSettings is not reached on this path, so its volume default is repeated here; the other
    // fields stay as they were.
    s.masterVolume = 0.5f;
    // No file yet is the first run, not a problem.
    if (problems && error != "does not exist") problems->push_back(path + " " + error);
    return;
  }
  if (cut && problems) {
    problems->push_back("only the first " + std::to_string(kMaxSettingsBytes) + " bytes are read");
  }
  parseSettings(text, s, cleanName, problems);
}

// Keeps choices forced for this run out of the file. If fullscreen is stored as on, a windowed run
// that is still in a window writes on; once the player has gone fullscreen, the current value is
// written. With a monitor override of 2, the stored screen is written only while the current one
// is still 2. A negative override means there is none.
DisplayChoice displayChoiceToWrite(const DisplayChoice& now, const DisplayChoice& stored, bool windowedRun,
                                   int monitorOverride) {
  DisplayChoice out = now;
  if (windowedRun && !now.fullscreen) out.fullscreen = stored.fullscreen;
  if (monitorOverride >= 0 && now.monitor == monitorOverride) out.monitor = stored.monitor;
  return out;
}

// The fullscreen line takes its value from the parameter, not from s.fullscreen, so the caller
// decides what is kept.
std::string formatSettings(const Settings& s, bool fullscreenWritten) {
  std::ostringstream o;
  o << "# Orvane: settings (the menu writes this file)\n";
  o << "name = " << storableText(s.name) << "\n";
  // The stream's default precision is six significant digits, so 0.1234567 is written as 0.123457
  // and reads back slightly changed.
  o << "master_volume = " << s.masterVolume << "\n";
  o << "mouse_sensitivity = " << s.mouseSensitivity << "\n";
  o << "fullscreen = " << (fullscreenWritten ? 1 : 0) << "   # 0: in a window\n";
  o << "monitor = " << s.monitor << "   # the screen, from 0\n";
  o << "vsync = " << (s.vsync ? 1 : 0)
    << "   # 0: frames not held for the screen's refresh (more of them, some torn)\n";
  o << "cheats = " << (s.cheats ? 1 : 0) << "   # DEV > ENABLE CHEATS (only with --dev): F3 the cheat menu\n";
  o << "cheat_invincible = " << (s.cheatInvincible ? 1 : 0) << "\n";
  o << "cheat_light = " << (s.cheatLight ? 1 : 0) << "\n";
  o << "auto_pickup = " << (s.autoPickup ? 1 : 0) << "   # V in game: chunks hop into the pack\n";
  o << "crouch_toggle = " << (s.crouchToggle ? 1 : 0)
    << "   # SETTINGS > CONTROLS: 1 Ctrl toggles crouching, 0 hold it\n";
  o << "rendezvous = " << storableText(s.rendezvousAddress)
    << "   # a join-code server, host[:port]; empty: join by address\n";
  o << "host_token = " << s.hostToken
    << "   # the join-code server's token: hosting again gets the same code if it's free\n";
  o << "last_join = " << storableText(s.lastJoin) << "\n";
  o << "color = " << s.colorChoice << "   # 0: AUTO, else the start menu's COLOUR from 1\n";
  o << "last_save = " << storableText(s.lastSave) << "   # the world chosen last (its name)\n";
  o << "update_key = " << s.updateKey << "   # the public key (hex) updates must be signed with\n";
  o << "update_installed = " << s.updateInstalled << "   # the SHA-256 of the update installed last\n";
  return o.str();
}

bool writeSettingsFile(const std::string& path, const Settings& s, bool fullscreenWritten,
                       std::string* error) {
  // The file holds the host token: readable by its owner only.
  return platform::replaceFileAtomically(path, formatSettings(s, fullscreenWritten), error, 0600);
}

}  // namespace app
