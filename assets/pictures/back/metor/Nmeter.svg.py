# The fever meter with its ten empty pip sockets.
import _meter as M

print(M.meter())
