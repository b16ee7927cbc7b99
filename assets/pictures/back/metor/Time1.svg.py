# Groove behind the time bar.
import _meter as M

print(M.groove())
