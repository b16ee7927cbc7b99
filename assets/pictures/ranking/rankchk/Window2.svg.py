# Ranking registration: the panel.
import artlib_menus as M

print(M.registration_panel())
