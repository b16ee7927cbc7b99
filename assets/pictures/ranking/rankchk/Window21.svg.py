# Ranking registration: the panel. English.
import artlib_menus as M

print(M.registration_panel(lang=1))
