# Bench with the big cats' cushions, fever.
import _scene as S

print(S.field_top(S.NIGHT))
