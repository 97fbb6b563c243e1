#include "ui/game_menus.h"

#include <cstring>

namespace ui {

bool hasDevArg(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], "--dev") == 0) return true;
  }
  return false;
}

void GameMenus::openMain() {
  stack.clear();
  atTitle = true;
  stack.push_back(9000);
}

void GameMenus::openPause() {
  stack.clear();
  atTitle = false;
  stack.push_back(9001);
}

void GameMenus::push(int pageId, int focusItem) {
  (void)focusItem;
  stack.push_back(pageId);
}

}  // namespace ui
