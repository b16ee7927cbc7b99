# Pit cat of kind 0, brightened: laid over a cat of the chain being drawn, and over a let-go
# cat until it bursts.
import artlib_play as P

print(P.lit_cat(0))
