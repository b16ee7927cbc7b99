# Full-screen background for tall screens, normal play.
import _scene as S

print(S.background(S.DAY))
