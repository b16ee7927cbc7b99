# The audio player on the dummy driver, and the game's sound rules against the recording player.
list(APPEND ZB_ENGINE_TEST_EXTRA engine/audio_test.cpp engine/audio_sound_rules_test.cpp)
