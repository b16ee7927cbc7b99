# Bench with the big cats' cushions, normal play.
import _scene as S

print(S.field_top(S.DAY))
