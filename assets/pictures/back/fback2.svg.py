# Inside of the pit (behind the cats), fever.
import _scene as S

print(S.field_back(S.NIGHT))
