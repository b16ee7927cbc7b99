# Fever dancer 2: movement 2Bonus.
import _bigcat_anim

print(_bigcat_anim.bonuscat(2))
