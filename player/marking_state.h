#pragma once
// What the local player is placing or marking out in the world being
// played: whether a site is being marked out, the building and its turns,
// and the site whose cancelling was last asked for.
#include <glm/vec3.hpp>

namespace game {

class MarkingState {
public:
  // True while a site is being marked out.
  bool active() const { return marking; }
  // The building being marked out and its quarter turns.
  int kind() const { return markKind; }
  int turns() const { return markTurns; }

  // Starts marking out `kind` (clamped to the buildings), its front toward
  // the player looking along `look`; the Storehouse is never turned.
  void begin(int kind, const glm::vec3& look);
  void stop() { marking = false; }
  // The number keys while marking out: 1-5 choose the Forge, Lamp-maker,
  // Infirmary, Corral and Carpenter's shed; other digits change nothing.
  void chooseByDigit(int digit);
  // R turns the site a quarter (back a quarter with Shift).
  void turn(bool back);

  // X on a site while marking out: true when it is to be cancelled now, at
  // once when it was given nothing, else on a second X on the same site
  // within 4 s of game time. The first X is remembered for the prompt.
  bool askCancel(int site, int plotX, int plotZ, bool givenSomething, double clock);
  // The site the last X asked about, and where and when (for the prompt).
  int cancelSite() const { return cancelIndex; }
  int cancelPlotX() const { return cancelPlot[0]; }
  int cancelPlotZ() const { return cancelPlot[1]; }
  double cancelTime() const { return cancelAskedAt; }

private:
  bool marking = false;
  int markKind = 0, markTurns = 0;
  int cancelIndex = -1;
  int cancelPlot[2] = {0, 0};
  double cancelAskedAt = 0.0;
};

}  // namespace game
