# The time bar, scaled from its left edge as time runs out.
import _meter as M

print(M.bar())
