// App: the updater's side of the shell: when this copy updates itself, the
// per-frame flow that starts the download and the restart, and what the
// title menus show of it.
#include <iostream>

#include "app/app.h"
#include "platform/gfx/clipboard.h"
#include "platform/program_folder.h"
#include "update/restart.h"

void App::startUpdater(const std::string& updateServer) {
  std::error_code ec;
  const bool manifest = std::filesystem::exists(platform::exeDir() / "manifest.txt", ec);
  if (updateServer.empty() && (options.frameLimit >= 0 || !manifest)) return;
  update::UpdaterOptions opts;
  opts.updateKey = settings.updateKey;
  // A copy without manifest.txt is not an installed one: a given update
  // server is checked and downloaded from, never installed over this folder.
  opts.installAllowed = manifest;
  const std::string feed = updateServer.empty() ? std::string(update::kBuiltInFeed) : updateServer;
  updater.reset();
  updater = std::make_unique<update::Updater>(feed, "0.9.0", platform::exePath(), opts);
  if (!updater->recoveryReport().empty()) std::cout << updater->recoveryReport() << "\n";
  updater->startCheck();
}

bool App::updateBusy() const {
  if (!updater || !menuState.updateStarted()) return false;
  const int s = updater->state;
  return s == update::Updater::Downloading || s == update::Updater::Installing || s == update::Updater::Installed;
}

void App::updateFlow() {
  if (!updater || menuState.restartTried()) return;
  const bool ready = mode == 0 && menus.atTitle && (!session || session->state() == net::SessionState::Closed);
  const int s = updater->state;
  if (!menuState.updateStarted() && ready && s == update::Updater::Available) {
    // Never the same archive twice by itself, and nothing by itself right
    // after an update: a feed that still offers what was just installed
    // would otherwise restart the game for ever.
    const update::Release r = updater->release();
    if (!options.justUpdated && r.sha256 != settings.updateInstalled) {
      menuState.setUpdateStarted(true);
      updater->startUpdate();
    }
  }
  if (s == update::Updater::Installed && ready) {
    menuState.noteRestartTried();
    settings.updateInstalled = updater->release().sha256;
    writeSettings();
    std::string error;
    if (update::restart(updater->programPath(), error)) {
      std::cout << "update: started the new version\n";
      window.requestClose();
    } else {
      menuState.setStatus("UPDATE INSTALLED, RESTART THE GAME (" + error + ")");
    }
  }
}

std::optional<update::MenuLine> App::menuStatusLine() const {
  if (!menuState.status().empty()) return update::MenuLine{menuState.status(), update::LineTone::Problem};
  if (updater && menus.atTitle) {
    const update::Release r = updater->release();
    if (auto line = update::updaterStatusLine(updater->state, r.version, updater->error())) return line;
  }
  if (options.justUpdated && menus.atTitle) return update::MenuLine{update::patchNoteLine("0.9.0"), update::LineTone::Success};
  if (menus.topPage() == 9000 && mode == 0) {
    return update::MenuLine{"0.9.0 - AVEC LA BITE ET LE COUTEAU", update::LineTone::Tagline};
  }
  return std::nullopt;
}

void App::logMenuStatus() {
  const std::optional<update::MenuLine> line = menuStatusLine();
  const std::string text = line && line->tone != update::LineTone::Tagline ? line->text : std::string();
  if (menuState.logsAsNew(text)) std::cout << "menu status: " << text << "\n";
}

void App::updaterPageExtras(int pageId, ui::Page& page) {
  if (pageId != ui::kMainPage) return;
  const bool busy = updateBusy();
  page.setInsertBefore(ui::kPlaySoloRow);
  if (options.justUpdated && !busy) {
    ui::Item* row = page.button(4, update::kWebPageAddress, [this] {
      if (platform::setClipboardText(std::string("https://") + update::kWebPageAddress)) {
        menuState.noteUrlCopied(std::chrono::steady_clock::now());
      }
    });
    row->valueX = 316;
    row->valueFn = [this](bool) {
      return std::string(menuState.urlCopiedRecently(std::chrono::steady_clock::now()) ? "COPIED" : "COPY URL");
    };
  }
  if (updater) {
    const update::Release r = updater->release();
    if (const auto row = update::updaterRow(updater->state, r.version, updater->progress)) {
      std::function<void()> action;
      if (row->startsUpdate) action = [this] { updater->startUpdate(); };
      page.button(1, row->label, std::move(action));
    }
  }
  // While the download runs, installs or restarts, the page is its progress.
  if (busy) {
    std::vector<int> others;
    for (const ui::Item& item : page.items) {
      if (item.id != 1) others.push_back(item.id);
    }
    for (const int id : others) {
      while (page.remove(id)) {
      }
    }
  }
}
