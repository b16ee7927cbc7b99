# A puff thrown out when a cat of kind 4 bursts.
import artlib_play as P

print(P.clear_puff(4))
