# The physics world and bodies on Chipmunk2D.
list(APPEND ZB_ENGINE_EXTRA physics_world.cpp physics_body.cpp)
