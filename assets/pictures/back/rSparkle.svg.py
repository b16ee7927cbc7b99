# A twinkle: the new best's burst and the shine on the result screen's cup.
import artlib_menus as M

print(M.result_sparkle())
