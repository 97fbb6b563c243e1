// App: the game's own menu pages (cheats, display name, controls and the
// three world pages), the extras the game adds to the kit's pages, the world
// pages' status lines, select-all on text fields and the cheat key.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/app.h"
#include "core/display_name.h"
#include "core/player_colors.h"
#include "platform/log.h"
#include "ui/world_pages.h"

namespace {

// Shared by the quit rows on the main and pause pages and by the delete button of the DELETE
// WORLD? page.
constexpr ui::Rgb kQuitColour{0.95f, 0.28f, 0.22f};
// worldPagesStatusLine shows its standing hints in kNotice and a refusal or failure message in
// kProblem.
constexpr ui::Rgb kNotice{1.0f, 0.8f, 0.35f};
constexpr ui::Rgb kProblem{1.0f, 0.5f, 0.4f};
// The developer page's town ambience rows: IN TURN, then one per bed.
constexpr int kFirstBedRow = 200;

// The title is kept as a bare pointer and turned into a string when asked for, so the caller must
// pass text that outlives the page, such as a string literal.
ui::PageDef pageDef(const char* title, bool wide, bool alignRight) {
  ui::PageDef def;
  def.title = [title] { return std::string(title); };
  def.wide = wide;
  def.alignRight = alignRight;
  return def;
}

}  // namespace

// ---------------------------------------------------------------------------
// Select-all on a text field
// ---------------------------------------------------------------------------

bool App::selectionHolds(int itemId) const {
  // Asks with the page and focus of this very moment, so a handler built earlier still gets the
  // right answer after the focus has moved.
  return menuState.selectionHolds(itemId, menus.topPage(), menus.focusId);
}

// Wraps the row's existing valueFn, onChar and onBackspace, so call it after those are set: a
// handler assigned later would replace the wrapper and lose the selection behaviour. The text is
// held by pointer and must outlive the row.
void App::selectable(ui::Item& item, std::string* text, std::function<void()> onClear) {
  // The wrappers carry the id instead of a reference to the item, which would dangle once the page
  // is built again.
  const int id = item.id;
  menuState.addSelectable(id, text);
  item.valueFn = [this, id, text, previous = std::move(item.valueFn)](bool focused) {
    // The leading byte 1 goes into the shown value only; the stored text stays as it is.
    if (focused && selectionHolds(id)) return "\x01" + *text;
    return previous ? previous(focused) : *text;
  };
  // Typing over a selection replaces it. With ANNA selected, an accepted B is added to the emptied
  // text and leaves just B. If the row's own handler refuses the character, the text is still
  // empty afterwards, so ANNA is put back and the selection stays.
  item.onChar = [this, id, text, previous = std::move(item.onChar)](std::uint32_t c) {
    if (!selectionHolds(id)) {
      if (previous) previous(c);
      return;
    }
    std::string kept = *text;
    text->clear();
    if (previous) previous(c);
    if (!text->empty()) {
      menuState.clearSelection();
    } else {
      *text = std::move(kept);
    }
  };
  // With a selection the row's own backspace handler is skipped, because the whole text goes at
  // once. Whatever that handler does besides erasing, such as reporting a settings change, has to
  // be repeated in onClear, which may be empty.
  item.onBackspace = [this, id, text, onClear = std::move(onClear), previous = std::move(item.onBackspace)] {
    if (!selectionHolds(id)) {
      if (previous) previous();
      return;
    }
    menuState.clearSelection();
    text->clear();
    if (onClear) onClear();
  };
}

// ---------------------------------------------------------------------------
// The game's pages
// ---------------------------------------------------------------------------

void App::addGamePages() {
  // The number given to addPage is the id used elsewhere to reach the page: openCheatMenu opens
  // 50, the wrapped main page rows push 1, and worldPagesStatusLine switches on 1 to 4. Change an
  // id in all those places together.
  ui::PageDef cheats = pageDef("CHEATS", false, true);
  // This page is opened straight from play, so going back resumes the game, just as CLOSE does.
  cheats.onBack = [this] {
    menus.resume();
    return true;
  };
  cheats.build = [this](ui::Page& page) {
    auto changed = [this] {
      applyCheats();
      writeSettings();
    };
    page.toggle(107, "INVINCIBLE", &settings.cheatInvincible, changed);
    page.toggle(108, "LIGHT UNLOCKED ({F}: LAMP)", &settings.cheatLight, changed);
    page.button(ui::kBackRow, "CLOSE (F3)", [this] { menus.resume(); })->dimmed = true;
  };
  menus.addPage(50, std::move(cheats));

  ui::PageDef name = pageDef("NO DISPLAY NAME", true, false);
  name.build = [this](ui::Page& page) {
    auto proceed = [this] {
      // The name page is popped before the waiting action runs, because that action may push a
      // page of its own and a later pop would remove that one instead.
      menus.pop();
      std::function<void()> next = menuState.takeAfterName();
      if (next) next();
    };
    ui::Item* field = page.text(2, "DISPLAY NAME", &menus.settings.name, 16, {}, proceed);
    // settingsChanged is called only when typeNameChar reports true, so a refused character leaves
    // the settings alone.
    field->onChar = [this](std::uint32_t c) {
      if (typeNameChar(menus.settings.name, c)) menus.settingsChanged();
    };
    // An empty name returns early and reports no change. Erasing goes through eraseLastChar, while
    // the world name field below can use pop_back because of its one-byte characters.
    field->onBackspace = [this] {
      if (menus.settings.name.empty()) return;
      ui::eraseLastChar(menus.settings.name);
      menus.settingsChanged();
    };
    // Has to follow the two assignments above, since it wraps the handlers it finds on the row.
    selectable(*field, &menus.settings.name, [this] { menus.settingsChanged(); });
    // Comes after the name field because the colour row looks up row 2 to line itself up with it.
    colorChoice(page);
    // An empty name does not block the player: the button then shows the name from playerName, and
    // the same proceed runs. The label follows the typing because the page is rebuilt each frame.
    page.button(3, menus.settings.name.empty() ? "CONTINUE AS " + playerName() : std::string("CONTINUE"), proceed);
    page.button(ui::kBackRow, "BACK", [this] { menus.back(); })->dimmed = true;
  };
  menus.addPage(1, std::move(name));

  ui::PageDef controls = pageDef("CONTROLS", true, false);
  // Writes the settings as the page is left, then returns false, where the cheats page, which
  // closes itself, returns true.
  controls.onBack = [this] {
    writeSettings();
    return false;
  };
  controls.build = [this](ui::Page& page) {
    page.mouseSensitivity(ui::kMouseSensitivityRow, &menus.settings.mouseSensitivity, menus.sensitivityMin,
                          menus.sensitivityMax, [this] { menus.settingsChanged(); });
    *menuState.crouchChoiceSetting() = settings.crouchToggle ? 1 : 0;
    // The choice row works on an int while the setting is a bool, so the int is refilled from the
    // setting on every build. The callback must copy it back, or the next build would undo the
    // pick: choosing TOGGLE stores 1, which sets crouchToggle to true.
    page.choice(13, "CROUCH", {"HOLD", "TOGGLE"}, menuState.crouchChoiceSetting(), [this] {
      settings.crouchToggle = *menuState.crouchChoiceSetting() != 0;
      played->view.endCrouch();  // a toggled crouch ends with the switch
      writeSettings();
    });
    page.button(ui::kBackRow, "BACK", [this] { menus.back(); })->dimmed = true;
  };
  menus.addPage(5, std::move(controls));

  ui::PageDef choose = pageDef("CHOOSE A WORLD", true, false);
  choose.build = [this](ui::Page& page) { buildWorldListPage(page); };
  menus.addPage(2, std::move(choose));

  ui::PageDef create = pageDef("NEW WORLD", true, false);
  create.build = [this](ui::Page& page) {
    ui::Item* field = page.text(8, "NAME", &menuState.newWorldName(), ui::kWorldNameLimit, {}, [this] { createWorld(); });
    field->onChar = [this](std::uint32_t c) {
      // An accepted character clears the message, since a refusal shown there was about the name
      // before the edit.
      if (ui::typeWorldNameChar(menuState.newWorldName(), c)) menuState.clearMessage();
    };
    field->onBackspace = [this] {
      if (!menuState.newWorldName().empty()) menuState.newWorldName().pop_back();  // the name holds one-byte characters only
      menuState.clearMessage();
    };
    selectable(*field, &menuState.newWorldName(), [this] { menuState.clearMessage(); });
    page.button(9, "CREATE", [this] { createWorld(); });
    // Pages 2, 3 and 4 share one message, so a refusal left standing here would show up again as
    // the status line of the world list.
    page.button(ui::kBackRow, "BACK", [this] {
      menuState.clearMessage();
      menus.back();
    })->dimmed = true;
  };
  menus.addPage(3, std::move(create));

  ui::PageDef remove = pageDef("DELETE WORLD?", true, false);
  remove.build = [this](ui::Page& page) {
    // The page is pushed with row 10 focused, so confirming straight away cancels instead of
    // deleting.
    page.button(10, "CANCEL", [this] { menus.back(); });
    ui::Item* del =
        page.button(11, "DELETE " + ui::shownWorldName(menuState.markedWorld().name), [this] { deleteMarkedWorld(); });
    del->labelColor = kQuitColour;
    del->hasLabelColor = true;
    del->gapAbove = 16;
  };
  menus.addPage(4, std::move(remove));
}

// ---------------------------------------------------------------------------
// The world pages
// ---------------------------------------------------------------------------

void App::refreshWorldList() { menuState.setWorlds(game::listWorlds()); }

// The list must be read before the push, because the row to focus is worked out from it and from
// the world played last.
void App::openWorldChoice() {
  menuState.clearMessage();
  refreshWorldList();
  menus.push(2, ui::worldFocusRow(menuState.worlds(), settings.lastSave));
}

void App::buildWorldListPage(ui::Page& page) {
  // The list was read when the page opened (and after a delete), not here:
  // the page is built every frame.
  const int shown = static_cast<int>(std::min<std::size_t>(menuState.worlds().size(), ui::kMaxWorldRows));
  // Worlds beyond kMaxWorldRows get no row, although the list in menuState still holds them.
  for (int i = 0; i < shown; ++i) {
    const game::WorldListEntry& e = menuState.worlds()[static_cast<std::size_t>(i)];
    // The action keeps the index and looks the entry up again when it runs, so it holds no
    // reference into a list that refreshWorldList may have replaced.
    ui::Item* row = page.button(ui::kFirstWorldRow + i, ui::shownWorldName(e.name), [this, i] {
      const game::WorldListEntry& picked = menuState.worlds()[static_cast<std::size_t>(i)];
      // An empty refusal means the world can be used. A row dimmed as unplayable still reacts to a
      // pick, and the reason then appears in the status line.
      const std::string refusal = ui::worldRefusal(picked);
      if (!refusal.empty()) {
        menuState.setMessage(refusal);
        return;
      }
      const game::WorldListEntry chosen = picked;  // the call below may read the list again
      useChosenWorld(chosen.path, chosen.name);
    });
    // The text is worked out now and stored in the lambda, so it does not depend on the entry
    // later.
    row->valueFn = [text = ui::worldValueText(e)](bool) { return text; };
    // Left of the usual 300, so "EXPEDITION N   YYYY-MM-DD" ends before the
    // row's DELETE on the right instead of running under it.
    row->valueX = 230;
    row->dimmed = !ui::worldPlayable(e);
    row->sideText = "DELETE";
    row->sideColor = {0.76f, 0.224f, 0.176f};
    row->hasSideColor = true;
    // The world is marked before page 4 opens, because that page's button and status line read the
    // marked world. Focus goes to row 10, CANCEL.
    row->sideAction = [this, i] {
      menuState.markWorld(menuState.worlds()[static_cast<std::size_t>(i)]);
      menuState.clearMessage();
      menus.push(4, 10);
    };
  }
  // Fills the field with a name that is still free, so the player can create a world without
  // typing, and puts the focus on the name field, row 8.
  page.button(7, "NEW WORLD", [this] {
    menuState.newWorldName() = ui::freeWorldName(menuState.worlds());
    menuState.clearMessage();
    menus.push(3, 8);
  });
  page.button(ui::kBackRow, "BACK", [this] {
    // Drops the action waiting for a world, so a start the player backed out of cannot run after
    // some later choice.
    menuState.setAfterWorld(nullptr);
    menus.back();
  })->dimmed = true;
}

// Works on a copy, so trailing spaces are cut for the check and the file while the field keeps
// what was typed. No file is written here: the method settles the path and name and hands them to
// useChosenWorld.
void App::createWorld() {
  std::string name = menuState.newWorldName();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Reads the folder again so the new name is checked against the saves that exist now, not those
  // found when the list was opened.
  refreshWorldList();
  const std::string refusal = ui::createRefusal(name, menuState.worlds());
  if (!refusal.empty()) {
    menuState.setMessage(refusal);
    return;
  }
  menuState.clearMessage();
  // Takes NEW WORLD off the stack; useChosenWorld then pops the list below it, which leaves the
  // page the choice started from.
  menus.pop();
  const std::string path = (game::savesFolder() / (ui::worldFileKey(name) + ".sav")).string();
  std::cout << "new world " << ui::shownWorldName(name) << " (" << platform::printableText(path) << ")\n";
  useChosenWorld(path, name);
}

// A refusal or failure returns early with the world still marked and the page still open, so its
// message shows there and the player can try again or cancel.
void App::deleteMarkedWorld() {
  const std::filesystem::path path = menuState.markedWorld().path;
  // Only a save directly inside the saves folder is ever removed, whatever
  // path the list entry carries.
  if (!ui::isSaveInFolder(path, game::savesFolder())) {
    menuState.setMessage("COULDN'T DELETE IT: IT IS NOT IN THE SAVES FOLDER");
    std::cout << "not deleting " << platform::printableText(path.string()) << ": it is not in the saves folder\n";
    return;
  }
  // With an error code the removal reports failure without throwing. A file that is already gone
  // sets no error, so it counts as deleted and the list is refreshed.
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) {
    menuState.setMessage("COULDN'T DELETE IT: " + ui::upperAscii(ec.message()));
    std::cout << "could not delete the world " << ui::shownWorldName(menuState.markedWorld().name) << ": "
              << ec.message() << "\n";
    return;
  }
  // Also removes a leftover beside the save, for example CAVE.sav.tmp for CAVE.sav. Its result is
  // not looked at, since the save itself is gone by now.
  std::filesystem::remove(path.string() + ".tmp", ec);
  std::cout << "deleted the world " << ui::shownWorldName(menuState.markedWorld().name) << " ("
            << platform::printableText(menuState.markedWorld().path) << ")\n";
  // lastSave holds a world name, not a path. It is cleared so the settings do not keep pointing at
  // the deleted world.
  if (settings.lastSave == menuState.markedWorld().name) {
    settings.lastSave.clear();
    writeSettings();
  }
  // Must come after the last use of the marked world above.
  menuState.forgetMarkedWorld();
  menus.pop();
  refreshWorldList();
  // The focused row may have vanished with the world, so focus moves to the first world, or to NEW
  // WORLD, row 7, when none is left. It also leaves the DELETE side, or the next confirm would aim
  // at another world's deletion.
  menus.focusId = menuState.worlds().empty() ? 7 : ui::kFirstWorldRow;
  menus.focusOnSide = false;
}

// On pages 2 to 4 a waiting message takes the place of the standing hint. Pages outside 1 to 4
// give no line here.
std::optional<ui::StatusLine> App::worldPagesStatusLine() const {
  auto line = [](std::string text, ui::Rgb colour) { return ui::StatusLine{std::move(text), colour}; };
  switch (menus.topPage()) {
    case 1: return line("THE OTHER PLAYERS WILL SEE YOUR NAME: TYPE ONE", kNotice);
    case 2:
      if (!menuState.message().empty()) return line(menuState.message(), kProblem);
      return line("PICK A WORLD TO PLAY, OR MAKE A NEW ONE", kNotice);
    case 3:
      if (!menuState.message().empty()) return line(menuState.message(), kProblem);
      return line("NAME THE NEW WORLD", kNotice);
    case 4:
      if (!menuState.message().empty()) return line(menuState.message(), kProblem);
      return line(ui::deleteQuestion(menuState.markedWorld()), kNotice);
    default: return std::nullopt;
  }
}

// ---------------------------------------------------------------------------
// The game's extras on the kit's pages
// ---------------------------------------------------------------------------

void App::gamePageExtras(int pageId, ui::Page& page) {
  auto redQuit = [&page] {
    if (ui::Item* quit = page.find(ui::kQuitRow)) {
      quit->labelColor = kQuitColour;
      quit->hasLabelColor = true;
      quit->gapAbove = 34;
    }
  };
  if (pageId == ui::kMainPage) {
    redQuit();
    // A name first for the multiplayer rows, and a world first for the rows
    // that start one (the world before the name).
    auto wrap = [&page](int id, std::function<void(std::function<void()>)> before) {
      ui::Item* row = page.find(id);
      if (!row) return;
      // The row's old action is moved into the new one and handed to before as a copy, so the row
      // can be activated more than once. Here before stores that copy to run later.
      row->activate = [before = std::move(before), previous = std::move(row->activate)] { before(previous); };
    };
    // The name wrap goes on first and so ends up inside the world wrap. Hosting without a name
    // stores the name step, opens the world list, and once a world is chosen runs that step, which
    // stores the kit's own action and opens page 1. CONTINUE then runs it.
    if (menus.settings.name.empty()) {
      for (int id : {ui::kHostGameRow, ui::kJoinGameRow}) {
        wrap(id, [this](std::function<void()> previous) {
          menuState.setAfterName(std::move(previous));
          menus.push(1, 2);
        });
      }
    }
    // A save path given in the options already settles the world, so the rows skip the list.
    if (!options.savePathGiven) {
      for (int id : {ui::kPlaySoloRow, ui::kHostGameRow}) {
        wrap(id, [this](std::function<void()> previous) {
          menuState.setAfterWorld(std::move(previous));
          openWorldChoice();
        });
      }
    }
    if (ui::Item* name = page.find(ui::kDisplayNameRow)) {
      selectable(*name, &menus.settings.name, [this] { menus.settingsChanged(); });
    }
    // The insertion point decides where new rows land, so it is set before the colour row is added
    // and moved again afterwards.
    page.setInsertBefore(ui::kHostGameRow);
    colorChoice(page);
    page.setInsertBefore(ui::kPlaySoloRow);  // the updater's rows go here, after these extras
  } else if (pageId == ui::kPausePage) {
    if (mode == 2) {
      page.setInsertAfter(ui::kResumeRow);
      page.button(15, "BACK TO TOWN", [this] {
        // The request can be turned down silently, for instance while the player is down or
        // carrying someone; the menu closes either way.
        startBackToTown();
        menus.resume();
      });
    }
    redQuit();
  } else if (pageId == ui::kSettingsPage) {
    // Repeats until no such row is found; the slider lives on the CONTROLS page instead.
    while (page.remove(ui::kMouseSensitivityRow)) {
    }
    page.setInsertAfter(ui::kAudioRow);
    page.button(12, "CONTROLS", [this] { menus.push(5, -1); });
    page.setInsertAfter(ui::kScreenRow);
    page.toggle(14, "VSYNC", &settings.vsync, [this] {
      // The noVsync option outranks the setting: with both on, wanted is false. The player's
      // choice is saved all the same, and the renderer is rebuilt only when the effective value
      // changes.
      const bool wanted = settings.vsync && !options.noVsync;
      if (wanted != renderer.vsync) {
        renderer.setVsync(wanted);
        renderer.rebuildRequested = true;
      }
      writeSettings();
    });
  } else if (pageId == ui::kJoinPage) {
    // Clearing the selected address needs no follow-up, so onClear is left empty.
    if (ui::Item* field = page.find(ui::kCodeOrAddressRow)) selectable(*field, &menus.settings.lastJoin, {});
  } else if (pageId == ui::kDevPage) {
    developerRows(page);
  }
}

void App::developerRows(ui::Page& page) {
  page.setInsertBefore(ui::kBackRow);
  // The town's ambience: the bed follows the focus, so moving down the list
  // plays each one in turn.
  if (!sounds.townBeds().empty()) {
    // Turns the focused row id into a bed number: 200 gives -1, IN TURN, and 201 gives bed 0.
    // Other rows fall outside the range, as 109 gives -92. Comparing with the current choice keeps
    // the bed from being selected again every frame.
    const int focused = menus.focusId - kFirstBedRow - 1;
    if (menus.topPage() == ui::kDevPage && focused >= -1 && focused < static_cast<int>(sounds.townBeds().size()) && focused != sounds.townBedChoice()) {
      selectTownBed(focused);
    }
    page.heading("TOWN AMBIENCE");
    for (int bed = -1; bed < static_cast<int>(sounds.townBeds().size()); ++bed) {
      // One branch makes a new string, so the whole expression yields a temporary copy, which the
      // reference keeps alive for this pass of the loop.
      const std::string& label = bed < 0 ? std::string("IN TURN") : sounds.townBeds()[static_cast<std::size_t>(bed)].name;
      ui::Item* row = page.button(kFirstBedRow + 1 + bed, label, [this, bed] { selectTownBed(bed); });
      row->valueFn = [this, bed](bool) { return std::string(bed == sounds.townBedChoice() ? "PLAYING" : ""); };
    }
    page.endGroup();
  }

  page.slider(100, "TOWN AMBIENCE LEVEL", sounds.townLevelSetting(), 0, 1, 0.05f, 2, {});
  page.slider(101, "CAVE AMBIENCE LEVEL", sounds.caveLevelSetting(), 0, 1, 0.05f, 2, {});
  // The slider is refilled from the game on every build, so a change made by a client, whose
  // callback sets nothing, falls back to the game's value.
  if (game) *menuState.dayMinutesSetting() = game->dayMinutes;
  page.slider(102, "DAY LENGTH (MIN, 0 = STOPPED)", menuState.dayMinutesSetting(), 0, 60, 1, 0, [this] {
    // Only the game that keeps the clock sets it; a client hears the host's.
    if (game && (game->isHost || !game->session)) {
      const float minutes = *menuState.dayMinutesSetting();
      game->dayMinutes = minutes > 0 ? minutes : 0.0f;
    }
  });
  page.slider(103, "PEBBLE SIZE (x)", &runState.pebbleSize, 0.2f, 2, 0.1f, 2, {});
  page.slider(105, "CAMERA KICK (x)", &runState.kickScale, 0, 2, 0.1f, 1, {});

  page.heading("HIT EFFECTS");
  page.toggle(109, "HIT FLASH", &runState.hitFlashOn, [this] { applyHitEffectSwitches(); });
  page.toggle(110, "HIT SPARKS", &runState.hitSparksOn, [this] { applyHitEffectSwitches(); });
  page.toggle(111, "HIT DUST", &runState.hitDustOn, [this] { applyHitEffectSwitches(); });
  page.toggle(112, "HIT CHIPS", &runState.hitChipsOn, [this] { applyHitEffectSwitches(); });
  page.endGroup();
  page.toggle(113, "SHOW COLLISION BOXES", &options.showColliders, {});
  page.toggle(106, "ENABLE CHEATS (F3)", &settings.cheats, [this] {
    applyCheats();
    writeSettings();
  });

  // The rows above are for everyone; the pickaxe row below changes the town itself and is built
  // only for the host.
  if (!game || !game->isHost) return;
  *menuState.pickaxeTierSetting() = std::clamp(game->world.town.pickaxeTier, 0, town::kMaxPickaxeTier);
  ui::Item* pickaxe = page.choice(104, "PICKAXE", {"KNIFE", "OLD IRON", "STEEL", "TEMPERED STEEL"}, menuState.pickaxeTierSetting(), {});
  // Without activate, the tier changes only through adjust, which stops at both ends.
  pickaxe->activate = nullptr;
  pickaxe->adjust = [this](int direction) {
    const int tier = std::clamp(*menuState.pickaxeTierSetting() + (direction < 0 ? -1 : 1), 0, town::kMaxPickaxeTier);
    // At either end the clamp gives the same tier back, so nothing is published for a step that
    // changes nothing.
    if (tier == *menuState.pickaxeTierSetting() || !game) return;
    *menuState.pickaxeTierSetting() = tier;
    game->world.town.pickaxeTier = tier;
    game->publishTown();
  };
  pickaxe->valueFn = [this](bool) {
    // These names must match the list given to the choice row. They are indexed by a tier clamped
    // to kMaxPickaxeTier, so raising that limit above 3 needs more names here.
    static const char* const names[] = {"KNIFE", "OLD IRON", "STEEL", "TEMPERED STEEL"};
    const int tier = std::clamp(*menuState.pickaxeTierSetting(), 0, town::kMaxPickaxeTier);
    // An arrow appears only on a side where a step is possible: tier 0 reads KNIFE with no left
    // arrow, and the top tier has no right one.
    return std::string(tier >= 1 ? "<  " : "   ") + names[tier] + (tier < town::kMaxPickaxeTier ? "  >" : "");
  };
}

void App::openCheatMenu() {
  // Frees the pointer for the menu. gameStep does not take the mouse back while a menu is open.
  window.setMouseCaptured(false);
  menus.open(50, -1);
  menus.swallowInput();
}

// ---------------------------------------------------------------------------
// The small rules the pages share: the display name, the colour row and the
// chosen world
// ---------------------------------------------------------------------------

bool App::typeNameChar(std::string& name, std::uint32_t codePoint) { return app::typeNameChar(name, codePoint); }

void App::colorChoice(ui::Page& page) {
  // The grey first entry is the automatic choice, which shifts the palette by one: colour choice 3
  // is paletteColour(2).
  std::vector<ui::Rgb> colours{{0.3f, 0.3f, 0.3f}};
  for (int i = 0; i < app::kPaletteSize; ++i) {
    const app::Colour c = app::paletteColour(i);
    colours.push_back({c[0], c[1], c[2]});
  }
  // Swatch i is colour choice i: "A" (automatic) first, then the palette.
  ui::Item* row = page.swatches(6, "COLOUR", std::move(colours), &settings.colorChoice, [this] { writeSettings(); },
                                {"A"});
  // The main page has the kit's name row and the name page has row 2. Whichever is found lends its
  // value column, so the swatches line up under the name.
  const ui::Item* name = page.find(ui::kDisplayNameRow);
  if (!name) name = page.find(2);
  if (name) row->valueX = name->valueX;
}

// The path and the name are stored before the waiting action runs, so a game started by it finds
// them set. Only the name goes into the settings.
void App::useChosenWorld(const std::string& chosenSavePath, const std::string& worldName) {
  runState.savePath = chosenSavePath;
  settings.lastSave = worldName;
  if (game) game->worldName = worldName;
  writeSettings();
  // Removes the world list first, so the waiting action can push its own page, such as the name
  // page.
  menus.pop();
  std::function<void()> next = menuState.takeAfterWorld();
  if (next) next();
}
