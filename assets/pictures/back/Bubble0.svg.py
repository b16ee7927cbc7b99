# The bubble beside the head of the chain being drawn; the game writes the chain's length in it.
import artlib_play as P

print(P.chain_bubble(credit=False))
