# A twinkle thrown out when a cat of kind 1 bursts.
import artlib_play as P

print(P.clear_spark(1))
