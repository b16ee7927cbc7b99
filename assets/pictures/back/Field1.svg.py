# Inside of the pit (behind the cats), normal play.
import _scene as S

print(S.field_back(S.DAY))
