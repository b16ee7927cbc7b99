# Big battle cat 1: movements 1Normal, 1Gan, 1Hippari, 1Bashi.
import _bigcat_anim

print(_bigcat_anim.bigcat(1))
