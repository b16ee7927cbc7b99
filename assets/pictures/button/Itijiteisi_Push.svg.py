# Pause button of the game screen, pressed.
import _pause

print(_pause.pause(True))
