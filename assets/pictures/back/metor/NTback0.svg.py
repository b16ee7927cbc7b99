# Frame of the time meter and the fever meter, top right of the game screen (Japanese).
import _meter as M

print(M.frame(0))
