list(APPEND ZB_ENGINE_EXTRA armature.cpp armature_data.cpp)
