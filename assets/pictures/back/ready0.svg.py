# "READY?" shown at the start of a game, before the clock runs: a blue ribbon (Japanese).
import artlib_play as P

print(P.ready_sign(0))
