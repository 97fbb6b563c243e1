// The senders of the action requests: each builds its request and hands it
// to submitAction, which handles it at once on the host or sends it there.
#include "game/game.h"

#include <cmath>

namespace game {

// The message holds a leading byte, the action code, then the fields in the order they are put
// here. There are no field names or tags, so the handler has to read the same types in the same
// order, here the cell before the point. Adding, dropping or swapping a put call means changing
// the matching reads on the host as well.
void Game::sendDigHit(const glm::ivec3& cell, const glm::vec3& hitPoint) {
  net::Writer w = actionMessage(ActionCode::Dig);
  w.putCell(cell);
  w.putVec3(hitPoint);
  submitAction(w);
}

void Game::sendPlaceAt(const glm::vec3& position) {
  net::Writer w = actionMessage(ActionCode::PlaceSupport);
  w.putVec3(position);
  submitAction(w);
}

// The length goes as a 32-bit float after the anchor point, so the host reads three coordinates
// and then one more value.
void Game::requestRope(const glm::vec3& top, float length) {
  net::Writer w = actionMessage(ActionCode::HangRope);
  w.putVec3(top);
  w.putF32(length);
  submitAction(w);
}

void Game::sendRecoverPack(std::int32_t pileId) {
  net::Writer w = actionMessage(ActionCode::RecoverPack);
  w.putI32(pileId);
  submitAction(w);
}

// The kind travels as one byte: values from 0 to 255 arrive intact, while 256 would arrive as 0
// and -1 as 255.
void Game::requestDrop(int kind) {
  net::Writer w = actionMessage(ActionCode::DropItem);
  w.putU8(static_cast<std::uint8_t>(kind));
  submitAction(w);
}

void Game::reportFall(float height) {
  // The finite test is needed beside the sign test: NaN compares false with everything, so "height
  // < 0" alone would let it through, and it would let positive infinity through too. A height of
  // exactly 0 is still sent.
  if (!std::isfinite(height) || height < 0.0f) return;
  net::Writer w = actionMessage(ActionCode::FallLanded);
  w.putF32(height);
  submitAction(w);
}

void Game::requestCarry(int slot) {
  net::Writer w = actionMessage(ActionCode::Carry);
  w.putU8(static_cast<std::uint8_t>(slot));
  submitAction(w);
}

// No field follows the code. The host knows who is asking from the slot handed to handleAction
// beside the message, so a request about the sender's own state needs no payload.
void Game::requestPutDown() {
  net::Writer w = actionMessage(ActionCode::PutDown);
  submitAction(w);
}

void Game::sendRingBell(int bell) {
  net::Writer w = actionMessage(ActionCode::RingBell);
  w.putU8(static_cast<std::uint8_t>(bell));
  submitAction(w);
}

// Plot coordinates are signed 32-bit and may be negative. Masking turns with 3 keeps a
// quarter-turn count in 0..3 whichever way the caller counted: 5 becomes 1, and -1 becomes 3.
void Game::sendMarkOutSite(int building, std::int32_t plotX, std::int32_t plotZ, int turns) {
  net::Writer w = actionMessage(ActionCode::MarkOutSite);
  w.putU8(static_cast<std::uint8_t>(building));
  w.putI32(plotX);
  w.putI32(plotZ);
  w.putU8(static_cast<std::uint8_t>(turns & 3));
  submitAction(w);
}

void Game::requestBuild() {
  net::Writer w = actionMessage(ActionCode::Build);
  submitAction(w);
}

// Sixteen signed bits, where many other senders use one byte, so a negative project number such as
// -1 arrives with its sign instead of as 255.
void Game::requestChooseProject(int project) {
  net::Writer w = actionMessage(ActionCode::ChooseProject);
  w.putI16(static_cast<std::int16_t>(project));
  submitAction(w);
}

// Goes out as GuardianBlow, one of the codes that belong to the digging family, and passes the
// gate's blow pacing before a handler sees it.
void Game::sendBossHit(int point, const glm::vec3& hitPoint) {
  net::Writer w = actionMessage(ActionCode::GuardianBlow);
  w.putU8(static_cast<std::uint8_t>(point));
  w.putVec3(hitPoint);
  submitAction(w);
}

void Game::requestDoor(int site) {
  net::Writer w = actionMessage(ActionCode::Door);
  w.putU8(static_cast<std::uint8_t>(site));
  submitAction(w);
}

void Game::requestForgePickaxe() {
  net::Writer w = actionMessage(ActionCode::ForgePickaxe);
  submitAction(w);
}

void Game::requestTreatment() {
  net::Writer w = actionMessage(ActionCode::Treatment);
  submitAction(w);
}

void Game::sendTipIntoStock() {
  net::Writer w = actionMessage(ActionCode::TipIntoStock);
  submitAction(w);
}

// Both vectors are 12 bytes of floats on the wire, so swapping them would go unnoticed by the
// reader; the point comes first, then the normal, then hay as 1 or 0.
void Game::requestLightTorch(const glm::vec3& point, const glm::vec3& normal, bool hay) {
  net::Writer w = actionMessage(ActionCode::LightTorch);
  w.putVec3(point);
  w.putVec3(normal);
  w.putU8(hay ? 1 : 0);
  submitAction(w);
}

void Game::sendChopTree(int tree) {
  net::Writer w = actionMessage(ActionCode::ChopTree);
  w.putI16(static_cast<std::int16_t>(tree));
  submitAction(w);
}

void Game::requestPitchTorches() {
  net::Writer w = actionMessage(ActionCode::PitchTorches);
  submitAction(w);
}

void Game::sendMakeRevivePack() {
  net::Writer w = actionMessage(ActionCode::MakeRevivePack);
  submitAction(w);
}

void Game::sendRevive(int slot) {
  net::Writer w = actionMessage(ActionCode::Revive);
  w.putU8(static_cast<std::uint8_t>(slot));
  submitAction(w);
}

// GetUp is the one code that passes both the downed and the carried test in handleAction, so it
// can be asked for in either state.
void Game::requestRescue() {
  net::Writer w = actionMessage(ActionCode::GetUp);
  submitAction(w);
}

void Game::requestLoadCrate() {
  net::Writer w = actionMessage(ActionCode::LoadCrate);
  submitAction(w);
}

void Game::requestLeadAnimal(std::int32_t animalId) {
  net::Writer w = actionMessage(ActionCode::LeadAnimal);
  w.putI32(animalId);
  submitAction(w);
}

void Game::sendReleaseAnimal(std::int32_t animalId) {
  net::Writer w = actionMessage(ActionCode::ReleaseAnimal);
  w.putI32(animalId);
  submitAction(w);
}

void Game::sendFeedHay(std::int32_t animalId) {
  net::Writer w = actionMessage(ActionCode::FeedAnimal);
  w.putI32(animalId);
  submitAction(w);
}

void Game::sendShear(std::int32_t animalId) {
  net::Writer w = actionMessage(ActionCode::Shear);
  w.putI32(animalId);
  submitAction(w);
}

void Game::requestWeaveRope() {
  net::Writer w = actionMessage(ActionCode::WeaveRope);
  submitAction(w);
}

void Game::requestWeavePoncho() {
  net::Writer w = actionMessage(ActionCode::WeavePoncho);
  submitAction(w);
}

void Game::requestFillTrough() {
  net::Writer w = actionMessage(ActionCode::FillTrough);
  submitAction(w);
}

// Patch numbers go as unsigned 16-bit: 0..65535 fit, and -1 would arrive as 65535.
void Game::requestCutHay(int patch) {
  net::Writer w = actionMessage(ActionCode::CutHay);
  w.putU16(static_cast<std::uint16_t>(patch));
  submitAction(w);
}

void Game::requestBuyAlpaca(std::int32_t animalId) {
  net::Writer w = actionMessage(ActionCode::BuyAlpaca);
  w.putI32(animalId);
  submitAction(w);
}

// The site number is 16-bit signed here but a single byte in requestDoor, so the two handlers
// cannot share one read.
void Game::requestCancelSite(int site) {
  net::Writer w = actionMessage(ActionCode::CancelSite);
  w.putI16(static_cast<std::int16_t>(site));
  submitAction(w);
}

void Game::sendBuildSupport() {
  net::Writer w = actionMessage(ActionCode::BuildSupport);
  submitAction(w);
}

void Game::sendHoldStart(int slot) {
  net::Writer w = actionMessage(ActionCode::HoldStart);
  w.putU8(static_cast<std::uint8_t>(slot));
  submitAction(w);
}

void Game::sendHoldEnd() {
  net::Writer w = actionMessage(ActionCode::HoldEnd);
  submitAction(w);
}

// Lets a carried player ask to be put down: the gate passes this code while carriedBy is set, but
// drops it if the player is also downed.
void Game::requestGetDown() {
  net::Writer w = actionMessage(ActionCode::GetDown);
  submitAction(w);
}

void Game::requestLenses() {
  net::Writer w = actionMessage(ActionCode::Lenses);
  submitAction(w);
}

void Game::sendTakeFromCrate(int kind) {
  net::Writer w = actionMessage(ActionCode::TakeFromCrate);
  w.putU8(static_cast<std::uint8_t>(kind));
  submitAction(w);
}

void Game::requestMakePlank() {
  net::Writer w = actionMessage(ActionCode::MakePlank);
  submitAction(w);
}

// One bit of the flag is kept, so 2 is sent as 0 and 3 as 1.
void Game::sendPlacePlank(const glm::vec3& position, int flag) {
  net::Writer w = actionMessage(ActionCode::PlacePlank);
  w.putVec3(position);
  w.putU8(static_cast<std::uint8_t>(flag & 1));
  submitAction(w);
}

void Game::sendUse46(std::int32_t plankId) {
  net::Writer w = actionMessage(ActionCode::TakeUpPlank);
  w.putI32(plankId);
  submitAction(w);
}

void Game::requestLampProduct(int recipe) {
  net::Writer w = actionMessage(ActionCode::LampProduct);
  w.putU8(static_cast<std::uint8_t>(recipe));
  submitAction(w);
}

// Despite the code's name, this request ends in loadLedAnimals: ore from the pile goes onto the
// pack animals the player leads, not into the player's own pack.
void Game::sendTakeFromPile(std::int32_t pileId) {
  net::Writer w = actionMessage(ActionCode::TakeFromPile);
  w.putI32(pileId);
  submitAction(w);
}

void Game::sendSwing() {
  net::Writer w = actionMessage(ActionCode::Swing);
  submitAction(w);
}

void Game::sendTakeFromStock(int kind, bool fill) {
  net::Writer w = actionMessage(ActionCode::TakeFromStock);
  w.putU8(static_cast<std::uint8_t>(kind));
  w.putU8(fill ? 1 : 0);
  submitAction(w);
}

// Sends GiveFromPack with the project as a signed 16-bit number, the same width
// requestChooseProject uses.
void Game::sendUse53(int project) {
  net::Writer w = actionMessage(ActionCode::GiveFromPack);
  w.putI16(static_cast<std::int16_t>(project));
  submitAction(w);
}

// Compares the wanted job and direction with what this machine last recorded, so a caller can
// repeat it every frame while a control is held without flooding the host. With no local slot the
// comparison is skipped, because localPlayer() needs one, and submitAction then drops the message.
void Game::sendLiftControl(int job, int direction) {
  // The same job and direction again is not sent a second time.
  if (localSlot >= 0 && localPlayer().windMode == job && lift.localDirection == direction) return;
  // Recorded before sending, so the next identical call already finds it.
  lift.localDirection = direction;
  // A client notes the job at once instead of waiting for the host's answer; otherwise repeats in
  // the meantime would not match and would be sent again. The host skips this, as its own request
  // is handled inside submitAction below.
  if (!isHost && localSlot >= 0) localPlayer().windMode = static_cast<std::uint8_t>(job);
  net::Writer w = actionMessage(ActionCode::LiftControl);
  w.putU8(static_cast<std::uint8_t>(job));
  // The direction is signed but the field is a byte: -1 goes through int8 to 255, which the other
  // side gets back as -1 by reading it as signed.
  w.putU8(static_cast<std::uint8_t>(static_cast<std::int8_t>(direction)));
  submitAction(w);
}

void Game::sendHitchWhim() {
  net::Writer w = actionMessage(ActionCode::HitchWhim);
  submitAction(w);
}

// The part comes first as one byte, then the creature id as four; handleCreatureAction reads them
// in that order and drops the blow if either is short.
void Game::sendBlow(int part, std::int32_t creatureId) {
  net::Writer w = actionMessage(ActionCode::CreatureBlow);
  w.putU8(static_cast<std::uint8_t>(part));
  w.putI32(creatureId);
  submitAction(w);
}

void Game::requestBackToTown() {
  net::Writer w = actionMessage(ActionCode::BackToTown);
  submitAction(w);
}

}  // namespace game
