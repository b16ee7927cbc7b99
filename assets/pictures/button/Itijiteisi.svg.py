# Pause button of the game screen.
import _pause

print(_pause.pause(False))
