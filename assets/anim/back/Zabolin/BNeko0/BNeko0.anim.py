# Fever dancer 0: movement 0Bonus.
import _bigcat_anim

print(_bigcat_anim.bonuscat(0))
