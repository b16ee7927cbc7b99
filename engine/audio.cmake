# The audio player on SDL_mixer.
list(APPEND ZB_ENGINE_EXTRA audio_mixer.cpp)
