# The chain-length bubble once the chain is long enough to buy time (green like the time meter).
import artlib_play as P

print(P.chain_bubble(credit=True))
