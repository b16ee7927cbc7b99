# Fever dancer 1: movement 1Bonus.
import _bigcat_anim

print(_bigcat_anim.bonuscat(1))
