! Must not compile: KT38IF_PUAVMOLW writes iflag, so a constant there is
! refused by the module's interface (a constant would be overwritten inside
! the routine, or crash it).
program iflag_constant
  use kt38if
  implicit none
  real(8) :: state(2) = [0.79d0, 0.21d0], props(1)
  integer(8) :: nspec = 2, ixptr = 1, ipptr = 1
  call kt38if_puavmolw(state, nspec, props, nspec, ixptr, ipptr, 1_8)
end program iflag_constant
