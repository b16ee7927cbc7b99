# "GO!" that pops in as the clock is about to start: a gold starburst (Japanese).
import artlib_play as P

print(P.go_sign(0))
