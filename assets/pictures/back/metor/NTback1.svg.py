# Frame of the time meter and the fever meter, top right of the game screen (English).
import _meter as M

print(M.frame(1))
