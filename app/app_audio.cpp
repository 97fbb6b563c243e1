// App: the game's sound. Until the audio engine is built the game is silent.
#include <iostream>

#include "app/app.h"

void App::startAudio() {
  audio = std::make_unique<audio::Engine>();
  if (!audio->init()) std::cout << "Audio: no output device, running silent\n";
}

void App::audioTick(float dt) { (void)dt; }
