# Fever dancer 3: movement 3Bonus.
import _bigcat_anim

print(_bigcat_anim.bonuscat(3))
