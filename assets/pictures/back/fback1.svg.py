# Rim of the pit in front of the cats, and the night sky above it; fever.
import _scene as S

print(S.field_front(S.NIGHT))
