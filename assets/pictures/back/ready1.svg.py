# "READY?" shown at the start of a game, before the clock runs: a blue ribbon (English).
import artlib_play as P

print(P.ready_sign(1))
