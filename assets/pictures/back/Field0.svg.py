# Rim of the pit in front of the cats, and the sky above it; normal play.
import _scene as S

print(S.field_front(S.DAY))
