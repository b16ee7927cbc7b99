# Fever cut-in banner: "FEVER!" on a ribbon with the two fever cats (Japanese).
import artlib_play as P

print(P.fever_banner(0))
