# "TIME UP!" sign that drops in when the game's time has run out (English).
import artlib_play as P

print(P.time_up_sign(1))
