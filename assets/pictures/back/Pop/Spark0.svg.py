# A twinkle thrown out when a cat of kind 0 bursts.
import artlib_play as P

print(P.clear_spark(0))
