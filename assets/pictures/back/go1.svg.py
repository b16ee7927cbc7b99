# "GO!" that pops in as the clock is about to start: a gold starburst (English).
import artlib_play as P

print(P.go_sign(1))
