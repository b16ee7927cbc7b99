# Full-screen background for tall screens, fever.
import _scene as S

print(S.background(S.NIGHT))
